#pragma once
#include <memory>
#include <string>

#include "numeric/dump_sink.h"
#include "textfile/output_files.h"

namespace geo {

// The suffix of a matrix's dump file, after the prefix: the matrix's name.
const char* DumpSuffix(DumpMatrix name);
// Every dump file <base><prefix><suffix>, to be removed with the files'
// transaction.
void RemoveDumpFiles(const std::string& baseName, const std::string& prefix, OutputFiles& files);

// The dump files <base><prefix><suffix> ("." for the plane, ".1" for the
// heights) of one solution. They are written on a thread of their own beside
// the computation, one after another in the order of DumpMatrix, whatever the
// order they are handed over in: a file waits until those before it are
// written or known not to come (N1 without N1S tells that N1S does not;
// waiting tells it of the others). After a failed write no later file is
// written. A large inverse's text is formatted in pieces by the writer, a
// second thread and any thread that waits (see SharedDumpText). With files,
// the dumps are part of that transaction (put in place when it is
// committed); without, each is written in place.
class DumpFiles final : public DumpSink {
 public:
  DumpFiles(std::string baseName, std::string prefix, OutputFiles* files = nullptr, double* busySeconds = nullptr);
  ~DumpFiles() override;
  DumpFiles(const DumpFiles&) = delete;
  DumpFiles& operator=(const DumpFiles&) = delete;

  bool KeepsMatrices() const override { return true; }
  void Put(DumpMatrix name, std::shared_ptr<const Matrice> m) override;
  void Put(DumpMatrix name, std::shared_ptr<const DiagonalMatrix> m) override;
  void Put(DumpMatrix name, std::shared_ptr<const SparseRows> m) override;
  // Both texts are formatted together, the digits of each element once.
  void PutWithNegated(DumpMatrix name, DumpMatrix negatedName, std::shared_ptr<const Matrice> m) override;
  // Rethrow a failed write of one of the files waited for.
  void WaitBefore(DumpMatrix name) override;
  void Wait() override;

 private:
  class Writer;
  std::string Name(DumpMatrix name) const;
  std::string base_;
  std::string prefix_;
  OutputFiles* files_;
  std::unique_ptr<Writer> writer_;
};

}  // namespace geo
