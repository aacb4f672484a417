// Copying the traffic page's figures as plain text (Ctrl+C, and Copy in the
// page's context menu), and where context-menu requests go: a right click on
// the page opens its menu, the menu key the tab strip's.
#include "MainFormUnit.h"

#include "DisplayText.h"
#include "TLabeledEdit.h"
#include "TPageControl.h"
#include "TTabSet.h"
#include "TrafficUnit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>

namespace {

// "开始时间:" names the field "开始时间", the group "Time:" the group "Time".
QString FieldCaption(const QString& label) {
    QString caption = label.trimmed();
    while (caption.endsWith(QLatin1Char(':')) || caption.endsWith(QChar(0xFF1A))) {
        caption.chop(1);
    }
    return caption;
}

} // namespace

QString TMainForm::TrafficPageText() const {
    if (CurrentTraffic == nullptr) {
        return {};
    }
    QStringList lines;
    lines << TrafficTabs->Caption(TrafficTabs->TabIndex()) + QLatin1Char('\t') +
                 QString::fromStdString(CurrentTraffic->Description);
    lines << LocalTimeText(TrafficNow());
    const auto field = [&lines](const QString& group, const TLabeledEdit* edit) {
        const QString caption = FieldCaption(edit->EditLabel()->text());
        lines << (group.isEmpty() ? caption : group + QLatin1Char(' ') + caption) +
                     QLatin1Char('\t') + edit->text();
    };
    for (const TLabeledEdit* edit : {ledAdapterDescription, ledMACAddress, ledSpeed}) {
        field({}, edit);
    }
    for (const TLabeledEdit* edit : {ledStartedAt, ledActiveFor}) {
        field(FieldCaption(gbTime->title()), edit);
    }
    for (const TLabeledEdit* edit : {ledOctInSec, ledPeakINSec, ledAvgINSec, ledTotalIN}) {
        field(FieldCaption(gbIN->title()), edit);
    }
    for (const TLabeledEdit* edit : {ledOctOUTSec, ledPeakOUTSec, ledAvgOUTSec, ledTotalOUT}) {
        field(FieldCaption(gbOUT->title()), edit);
    }
    lines << tr("Status") + QLatin1Char('\t') + StatusText->text();
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void TMainForm::CopyTrafficPage() {
    const QString text = TrafficPageText();
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text);
    }
}

void TMainForm::tsTrafficContextPopup(const QPoint& MousePos) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pmTraffic"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(tr("Copy"));
    copy->setObjectName(QStringLiteral("miCopy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(CurrentTraffic != nullptr);
    connect(copy, &QAction::triggered, this, [this] { CopyTrafficPage(); });
    menu->popup(tsTraffic->mapToGlobal(MousePos));
}

void TMainForm::ForwardMenuKey(const QContextMenuEvent& event) {
    // The strip never takes the focus, so the menu key reaches it only
    // through here; it has nothing to offer while another page is in front.
    if (pc->ActivePage() != tsTraffic) {
        return;
    }
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), QPoint(), event.modifiers());
    QCoreApplication::sendEvent(TrafficTabs, &request);
}

void TMainForm::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard) {
        ForwardMenuKey(*event);
    }
    event->accept();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tsTraffic && event->type() == QEvent::ContextMenu) {
        auto* request = static_cast<QContextMenuEvent*>(event);
        if (request->reason() == QContextMenuEvent::Keyboard) {
            ForwardMenuKey(*request);
        } else {
            tsTrafficContextPopup(request->pos());
        }
        request->accept();
        return true;
    }
    // A field that has the focus takes Ctrl+C for itself, ahead of the
    // page's shortcut: its selection, if any, is what the user means; else
    // the page.
    const auto* edit = qobject_cast<const TLabeledEdit*>(watched);
    if (edit != nullptr &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
        } else if (!edit->hasSelectedText()) {
            CopyTrafficPage();
        } else {
            return QWidget::eventFilter(watched, event);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
