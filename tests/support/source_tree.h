#pragma once
// Where the repository's files are, for tests that read them (the language file, scripts, the
// schema). Defined in one file only, so the other test objects do not depend on the checkout's
// path and a second checkout of the tree compiles them from the compiler cache.
#include <QString>

namespace testsupport {

// The repository's top folder, without a trailing slash.
QString SourceTree();
// The data files shipped beside the programs (data/files), without a trailing slash.
QString DataFiles();

}  // namespace testsupport
