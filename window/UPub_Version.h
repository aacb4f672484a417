// The version text of the About page.
#pragma once

#include "OstrelBuildFacts.h"

#include <QString>

// `Text` with every "$V$", in any letter case, replaced by `Version`; the
// search resumes behind each match, so the inserted text is never searched.
QString ApplyVersionText(const QString& Text, const QString& Version);
