// A link label: a click opens its URL (or its caption when the URL is blank)
// through the desktop's default handler, and the label takes its visited
// colour only if opening succeeded. It shows its caption as plain text with
// a pointing-hand cursor; it takes no keyboard focus.
#pragma once

#include "ScopedSeam.h"

#include <QColor>
#include <QLabel>
#include <QUrl>

#include <functional>

class TRzURLLabel : public QLabel {
public:
    using TUrlOpener = std::function<bool(const QUrl&)>;

    explicit TRzURLLabel(QWidget* parent);

    QString URL() const { return url_; }
    void SetURL(const QString& url) { url_ = url; }
    bool Visited() const { return visited_; }

    // Opens the link as a click does. A text without a scheme is handed over
    // as the desktop would read it typed into an address bar.
    void Open();

    // QDesktopServices::openUrl by default; tests put their own in place.
    // Returns the opener that was in place.
    static TUrlOpener SetOpener(TUrlOpener opener);

    static inline const QColor UnvisitedColor{0x3C, 0x3C, 0x78};
    static inline const QColor VisitedColor{0x82, 0x5F, 0x46};

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetTextColour(const QColor& colour);
    QString url_;
    bool visited_ = false;
};

using TUrlOpenerScope = TScopedSeam<TRzURLLabel::TUrlOpener, &TRzURLLabel::SetOpener>;
