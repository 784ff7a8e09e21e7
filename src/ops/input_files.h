#pragma once
// Files the user names, looked at and read as app/input_file.h does it, with the refusals as the
// failures the front ends show: Local, the key's text alone, the path and what was found as the
// detail ("/dev/zero: a character device").
#include "base/input_file.h"
#include "base/outcome.h"

namespace ops {

Failure InputFileFailure(const InputFileProblem &problem);

// The whole file when it is a regular file of at most `maxBytes` bytes.
Result<QByteArray> ReadUserFile(const QString &path, qint64 maxBytes);

}  // namespace ops
