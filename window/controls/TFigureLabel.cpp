/*
 * Gives a label's name and its text to screen readers as separate things: constructing the first
 * label installs an accessibility factory, and the interface it makes reads both from the live
 * label.
 */
#include "TFigureLabel.h"

#include <QAccessibleWidget>

namespace {
class TFigureAccessible : public QAccessibleWidget {
public:
    explicit TFigureAccessible(QWidget* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        const auto* label = static_cast<const QLabel*>(widget());
        switch (kind) {
        case QAccessible::Name:
            return label->accessibleName();
        case QAccessible::Value:
        case QAccessible::Description:
            return label->text();
        default:
            return QAccessibleWidget::text(kind);
        }
    }
};

QAccessibleInterface* FigureAccessible(const QString& key, QObject* object) {
    // The key is the class name from the meta-object, so it matches because the label declares
    // Q_OBJECT; null for other keys lets Qt ask the next factory.
    if (key == QLatin1String("TFigureLabel") && object != nullptr && object->isWidgetType()) {
        return new TFigureAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}
} // namespace

TFigureLabel::TFigureLabel(const QString& caption, QWidget* parent) : QLabel(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(FigureAccessible);
        return true;
    }();
    (void)installed;
    setTextFormat(Qt::PlainText);
    setAccessibleName(caption);
}
