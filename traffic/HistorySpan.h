// The spans a view of a record's recent past shows: the last 5 minutes, a
// point per polling interval, or the last hour, a point per 10 intervals.
#pragma once

enum class THistorySpan { FiveMinutes, OneHour };
