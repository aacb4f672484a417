// Texts of the display that depend on the user's regional settings or on
// the edit's font; shared by the refresh and its tests.
#pragma once

#include "IPHelper.h"
#include "TrafficUnit.h"

#include <QString>

#include <string>
#include <vector>

class TLabeledEdit;

// The thousands and decimal separators of the system locale.
TNumberSeparators SystemNumberSeparators();

// The locale's short date, then a blank and its long time unless the time of
// day is exactly midnight.
QString StartedAtText(TDateTime startedAt);

// The status line's form of a record's StateText in the language in force.
QString TranslatedStateText(const std::string& stateText);

// A tool tip that shows `text` as plain text, even when it looks like markup.
QString PlainToolTip(const QString& text);

// The width of the area in which the edit draws its text.
int EditClientWidth(const TLabeledEdit* edit);

// Whether `text` is wider than that area in the edit's font, so that the
// edit shows it cut.
bool EditCutsText(const TLabeledEdit* edit, const QString& text);

// The local date (short) and time (long) as the locale writes them, for
// copied text.
QString LocalTimeText(TDateTime at);

// Ethernet, Wireless, Loopback, Virtual or Tunnel in the language in force;
// else the interface type's number.
QString InterfaceKindText(TInterfaceKind kind, ULONG type);

// A tab's tool tip, plain text: the description, then the kind, the MAC
// address and every address, a line each.
QString InterfaceHintText(const std::string& description, const QString& kind,
                          const std::string& macAddress, const std::vector<std::string>& addresses);

// The status line while every interface the system lists is hidden.
QString AllHiddenText();
