/*
 * Reads a LOKO statement as groups of loko::kLines records and turns each group into an event for
 * the shared writer. LokoReader::next keeps a three-state step. At the start it positions the file
 * at its beginning. The first group yields its balance and day, and its document waits for the
 * following call. Every later group yields only its document.
 */
#include "import/loko.h"

#include <cmath>
#include <string>

#include "dictionary/declarations.h"
#include "import/writer.h"
#include "platform/core/numread.h"

namespace zelk::import {
namespace loko {

Document Group::document() const {
  Document d;
  d.number = number_.view();
  d.day = day_;
  // The sign only picks the direction and the counterparty, and the amount is stored unsigned:
  // -150.5 becomes 150.5, Paid, with the payee as counterparty.
  d.amount = std::fabs(amount_);
  // Exactly above 0 received, below 0 paid, else none.
  if (amount_ > 0) {
    d.direction = Direction::Received;
    d.counterparty = payer_.view();
  } else if (amount_ < 0) {
    d.direction = Direction::Paid;
    d.counterparty = payee_.view();
  }
  d.purpose = purpose_.view();
  return d;
}

}  // namespace loko

namespace {

using Statement = storage::TypedFile<dict::VixRecord<dict::kLokoLine>>;

class LokoReader : public Reader {
 public:
  explicit LokoReader(std::string_view path) : vix_(dict::LOKO_VIX_DECL), path_(path) {}

  int open() override { return openStatement(vix_, path_); }

  // The first group gives its balance with its date, then its document.
  Event next() override {
    switch (step_) {
      case Step::Document: step_ = Step::Group; return group_.document();
      case Step::Start: vix_.set(); break;
      case Step::Group: break;
    }
    const bool first = step_ == Step::Start;
    for (int i = 0; i < loko::kLines; ++i) {
      // A partial group posts nothing, because the end event is returned before its document is
      // built.
      if (auto end = nextRecord(vix_)) return *end;  // the end, or a group cut short by it
      group_.take(i, vix_.rec.BIX.view(), first);
    }
    if (!first) return group_.document();
    // The first group's document is still in group_, and the Document step returns it on the next
    // call.
    step_ = Step::Document;
    return Balance{group_.balance(), group_.day()};
  }

 private:
  enum class Step { Start, Group, Document };

  Statement vix_;
  std::string path_;
  loko::Group group_;
  Step step_ = Step::Start;
};

}  // namespace

ImportResult runLoko(std::string_view statementPath, const Accounts& accounts, const Progress& progress) {
  LokoReader reader(statementPath);
  return writePostings(reader, accounts, progress);
}

}  // namespace zelk::import
