/*
 * Stores a translation context and source text as dynamic properties on each QAction, so the
 * action itself carries what Retranslate needs to look its text up again. Setting a text and a
 * later change of language both go through that one function.
 */
#include "TranslatedText.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace {

const char ContextProperty[] = "ostrelTextContext";
const char SourceProperty[] = "ostrelTextSource";

void Retranslate(QAction* action) {
    const QByteArray context = action->property(ContextProperty).toByteArray();
    const QByteArray source = action->property(SourceProperty).toByteArray();
    // An action never given a source, such as a separator, keeps the text it has.
    if (source.isEmpty()) {
        return;
    }
    const QString text = QCoreApplication::translate(context.constData(), source.constData());
    action->setText(text);
    if (auto* menu = action->menu<QMenu*>()) {
        menu->setAccessibleName(text);
    }
}

} // namespace

void SetTranslatedText(QAction* action, const char* context, const char* source) {
    action->setProperty(ContextProperty, QByteArray(context));
    action->setProperty(SourceProperty, QByteArray(source));
    Retranslate(action);
}

void SetTranslatedTitle(QMenu* menu, const char* context, const char* source) {
    SetTranslatedText(menu->menuAction(), context, source);
}

void RetranslateActions(const QObject* root) {
    for (QAction* action : root->findChildren<QAction*>()) {
        Retranslate(action);
    }
}
