/*
 * Reads a file through ReadInputFile and turns its either-or answer into a Result: the bytes moved
 * out, or the problem as a local failure.
 */
#include "ops/input_files.h"

namespace ops {

Failure InputFileFailure(const InputFileProblem &problem) {
  return Failure::of(Failure::Cause::Local, problem.key, 0, Failure::Shape::TextOnly).withDetail(problem.detail);
}

Result<QByteArray> ReadUserFile(const QString &path, qint64 maxBytes) {
  auto read = ReadInputFile(path, maxBytes);
  if (const auto *refused = std::get_if<InputFileProblem>(&read)) return InputFileFailure(*refused);
  return std::get<QByteArray>(std::move(read));
}

}  // namespace ops
