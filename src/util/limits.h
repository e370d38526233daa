// Bounds on what outside input may make the program build in memory. Each limit fails the file,
// module or dependency that passes it, never the whole run.
#pragma once

#include <cstddef>

namespace tw {

// A property value after its references are expanded (Maven, Gradle and MSBuild properties).
inline constexpr size_t kMaxPropertyValueSize = size_t{1} << 20;

// A build or metadata file read or downloaded into memory (POM, maven-metadata.xml,
// settings.xml, .nuspec, NuGet.Config, project files), and an archive entry inflated into
// memory.
inline constexpr size_t kMaxDocumentSize = size_t{64} << 20;

// A binary downloaded to disk (a jar, aar, war or nupkg, any artifact file): the largest real
// artifacts are a few hundred megabytes. A larger answer is cut off while it streams in and
// its partial file removed.
inline constexpr size_t kMaxBinaryDownloadSize = size_t{2} << 30;

// One entry of a package archive unpacked to disk (assemblies of a few hundred MB are real), and
// all entries of one archive together.
inline constexpr size_t kMaxUnpackedEntrySize = size_t{1} << 30;
inline constexpr size_t kMaxUnpackedPackageSize = size_t{4} << 30;

// The POMs of one parent chain, the POM being built included. Real projects stay below a dozen;
// a longer chain is a crafted tree or a repository that serves parents without end.
inline constexpr size_t kMaxParentDepth = 256;

// The dependency graph of one module: its distinct components (nodes) and the dependencies met
// while walking it (edges). The largest real modules have under a thousand nodes; a graph past
// these bounds (a repository that makes up dependencies without end) fails its module only.
inline constexpr size_t kMaxGraphNodes = 10000;
inline constexpr size_t kMaxGraphEdges = 1000000;

// The dependencies one Gradle project's build logic declares (a real one declares hundreds); a
// project past it fails.
inline constexpr size_t kMaxScriptDeclarations = 10000;

// The BOMs of one chain of imports (a BOM importing a BOM ...), bounded like parents; an import
// past it is skipped with a warning.
inline constexpr size_t kMaxImportDepth = 256;

}  // namespace tw
