#pragma once
// The one writer of the imports: any format's reader run into the firm's files.
#include "import/posting.h"
#include "import/reader.h"

namespace zelk::import {

// Runs the reader into the thread's open DBI, PRT and LVO:
// - The input is opened first; when it does not open the run ends with NoInput and
//   no file is touched.
// - Then the files are checked, locked for the whole run, read through, the firm's
//   folder marked (dict::importMarkPath) and the files emptied (DBI, then PRT); a
//   failure there ends the run before anything is deleted or counted, unless it was a
//   delete.
// - Every event is then written in its order: a balance by writeBalance, a balance
//   day read again and put back, a document as its counterparty row (when it has
//   one) and its posting, with the firm's ledger account on its side; each posting is
//   counted and reported to progress.
// - An event past the limit (32,767 postings or rows) ends the run with TooMany; a
//   read that failed ends it with that file's kReadFailed; the end of the input with
//   Done. TooMany and Done FLUSH DBI and PRT first, then clear the mark; every other
//   end after the mark leaves it standing, so that the files are never taken for a
//   statement (dict::importUnfinished).
ImportResult writePostings(Reader& reader, const Accounts& accounts, const Progress& progress);

// Points of a run between its writes, reported to the watch set (none by default),
// for the tests that cut a run short there.
enum class Step {
  Marking,          // the files are read through; the mark is about to be set
  PostingsFlushed,  // DBI is written back; PRT is not yet
};
using StepWatch = void (*)(Step);
void watchSteps(StepWatch watch);

}  // namespace zelk::import
