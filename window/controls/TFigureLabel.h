// A label that shows a figure under a caption found elsewhere on the page:
// screen readers get the caption as its name (accessibleName) and the
// figure it shows as its value and description, where a plain QLabel with
// an accessible name would hide its text from them.
#pragma once

#include <QLabel>

class TFigureLabel : public QLabel {
    Q_OBJECT

public:
    TFigureLabel(const QString& caption, QWidget* parent);
};
