// What the display refresh last wrote into each field of the traffic page,
// and from which figure, so that a pass formats only the figures that have
// changed. A field whose text something else has changed since (the display
// clearing, for one) no longer shows what was written here, and is written
// again; so skipping a field never leaves a text other than the one the
// figure gives.
#pragma once

#include "TrafficUnit.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

template <typename Source> struct TShownText {
    std::optional<Source> source;
    QString text;
};

struct TShownTexts {
    // Byte counts and the speed depend on the separators as well. They are
    // read once, and again after the system's regional settings change; each
    // reading is a new generation, which no figure written before matches.
    std::optional<TNumberSeparators> separators;
    std::uint64_t generation = 0;
    using TFigure = std::pair<std::uint64_t, std::uint64_t>;

    TShownText<std::string> description;
    TShownText<std::string> macAddress;
    TShownText<TFigure> speed;
    TShownText<TFigure> octInSec;
    TShownText<TFigure> peakInSec;
    TShownText<TFigure> avgInSec;
    TShownText<TFigure> totalIn;
    TShownText<TFigure> octOutSec;
    TShownText<TFigure> peakOutSec;
    TShownText<TFigure> avgOutSec;
    TShownText<TFigure> totalOut;
    TShownText<TDateTime> startedAt;
    TShownText<decltype(TTraffic::ElapsedTicks)> activeFor;
    TShownText<std::pair<bool, bool>> state;
};
