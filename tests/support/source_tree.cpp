/*
 * Both paths are built from the source folder compiled in as LABELTOOL_SOURCE_DIR.
 */
#include "support/source_tree.h"

namespace testsupport {

QString SourceTree() { return QStringLiteral(LABELTOOL_SOURCE_DIR); }
QString DataFiles() { return SourceTree() + QStringLiteral("/data/files"); }

}  // namespace testsupport
