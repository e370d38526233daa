// Parts of the output model that only its tests call.
#pragma once

#include "strategies/output_model.h"

namespace tw::strategies {

// Turns the module's components into their JSON text (PackedComponents) and lets the records go:
// a run keeps every module until the output file is written, and the text is the smaller form.
void PackComponents(ModuleInfo& module);

// Writes the output file: to a temporary file in the same directory, renamed over the target
// once complete. On any failure the previous file is untouched and the temporary one removed.
// A target that is neither a regular file nor absent (a device, a pipe) is written directly.
Status SerializeOutputToFile(const InspectionOutput& output, const std::string& path);

}  // namespace tw::strategies
