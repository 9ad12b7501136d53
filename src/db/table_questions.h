// What opening the tables asks the operator. The run sequence answers through its dialogs.
#pragma once

#include <string>

namespace dorva::db {

class TableQuestions {
 public:
  virtual ~TableQuestions() = default;
  // True when the operator agrees that the missing table `path` be created.
  virtual bool ConfirmCreation(const std::string& path) = 0;
  // Tells the operator that the run cannot go on without the table `path`.
  virtual void ReportCannotWorkWithout(const std::string& path) = 0;
};

}  // namespace dorva::db
