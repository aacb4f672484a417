// Labels sized to their captions: the one way the window does it.
//
// FitToCaption makes a label as large as its caption at once, and again each
// time it is shown and whenever its font changes (fonts reach children after
// they are made). A right-aligned label keeps the right edge it had when
// FitToCaption was called, any other its left edge. SetFittedCaption sets a
// caption and fits the label to it at once.
#pragma once

class QLabel;
class QString;

void FitToCaption(QLabel* label);
void SetFittedCaption(QLabel* label, const QString& caption);
