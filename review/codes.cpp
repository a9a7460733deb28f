/*
 * Converts the posting form's picks and codes: a partner pick becomes decimal text, an analytics
 * code six digits or blank, and a chart pick the current firm's PLN account number.
 */
#include "review/codes.h"

#include <limits>

#include "dictionary/declarations.h"
#include "dictionary/files.h"
#include "dictionary/globals.h"
#include "platform/core/numread.h"
#include "platform/core/picture.h"
#include "platform/core/text.h"

namespace zelk::review {

std::string pickedCode(std::int32_t pick) { return std::to_string(pick); }

std::string completedCode(std::string_view code) {
  if (trimRight(code).empty()) return {};
  static const Picture n06 = *Picture::parse("N06");
  // For example "42" is written as "000042".
  const std::string six = n06.format(readDecimalNumber(code));
  return six == "000000" ? std::string() : six;
}

std::optional<std::string> pickedAccount(std::int32_t pick) {
  auto& pln = dict::PLN();
  // A pick outside KOD's 16-bit range can match no row, so it is answered as none.
  if (pick >= std::numeric_limits<std::int16_t>::min() && pick <= std::numeric_limits<std::int16_t>::max()) {
    pln.rec.KOD = static_cast<std::int16_t>(pick);
    if (pln.get(dict::pln::KEY_1) == 0 && pln.rec.FIR.get() == dict::FIR.load())
      return std::string(Text<10>(pln.rec.NOMER).trimmed());
  }
  pln.clearBuffer();
  return std::nullopt;
}

}  // namespace zelk::review
