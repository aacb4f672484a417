// Texts of the display that depend on the user's regional settings or on
// the edit's font; shared by the refresh and its tests.
#pragma once

#include "TrafficUnit.h"

#include <QString>

class TLabeledEdit;

// The thousands and decimal separators of the system locale.
TNumberSeparators SystemNumberSeparators();

// The locale's short date, then a blank and its long time unless the time of
// day is exactly midnight.
QString StartedAtText(TDateTime startedAt);

// The status line's Chinese form of a record's StateText.
QString ChineseStateText(const std::string& stateText);

// A tool tip that shows `text` as plain text, even when it looks like markup.
QString PlainToolTip(const QString& text);

// The width of the area in which the edit draws its text.
int EditClientWidth(const TLabeledEdit* edit);

// Whether `text` is wider than that area in the edit's font, so that the
// edit shows it cut.
bool EditCutsText(const TLabeledEdit* edit, const QString& text);

// The tool tip of a record's tab.
QString TabHintText(const TTraffic& traffic);
