// Expansion of a path into every folder its placeholders can stand for (both registry views of a
// 64-bit machine, every fixed drive), through the PathVariants table.
#pragma once

#include <string>
#include <vector>

namespace qbcd {

// Adds "<$FIXEDDRIVES>" with one value per fixed drive C: to W:.
void AddFixedDrives();
// 1-based position in Text of the first PathVariants name (in table order) that occurs in it; 0 when none.
int FindPlaceholder(const std::string& text);
// Appends every variant of Path to Results.
void SolvePathVariants(const std::string& path, std::vector<std::string>& results);

}  // namespace qbcd
