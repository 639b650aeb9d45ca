// The completion report: an empty line (ending the row of dots), the
// summary " E entries with L lines ( C  converted)" with the counts in
// number text, and a warning when openings and closings did not balance.
#pragma once

#include "convert/conversion_state.h"
#include "runtime/stage_parts.h"

namespace calshift {

inline constexpr std::string_view LEVEL_WARNING = "Level error: Entries are not OK!";

void ReportCompletion(const StageParts& stage, const ConversionState& state);

}  // namespace calshift
