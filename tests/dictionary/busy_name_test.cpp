// The question asked when another station holds a file past the wait names the file
// as every message does (%File): by its name variable, not by where it lies.
#include <filesystem>
#include <string>
#include <vector>

#include "dictionary/declarations.h"
#include "platform/storage/file.h"
#include "support/program.h"
#include "support/station.h"

namespace zelk::test {
namespace {

class BusyName : public ProgramTest {};

TEST_F(BusyName, TheBusyQuestionNamesTheFileByItsName) {
  struct Case {
    const char* name;
    const storage::FileDecl& decl;
  } cases[] = {{"loko\\prt.dat", dict::PRT_DECL}, {"loko\\lvo.dat", dict::LVO_DECL}};
  std::filesystem::create_directory(dir / "loko");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> buffer(c.decl.recordSize);
    storage::File file(c.decl, buffer.data());
    file.setNameSource([&] { return std::string(c.name); });
    ASSERT_EQ(file.create(), 0);
    std::string path = c.name;
    path.replace(path.find('\\'), 1, "/");
    LockingStation other(c.decl, dir / path);
    ASSERT_TRUE(other.held());
    ASSERT_EQ(file.open(storage::mode::kReadWrite | storage::mode::kDenyNone), 0);
    ASSERT_EQ(file.send("Recover=1"), 0);  // a short wait
    boxes.clear();
    EXPECT_EQ(file.lock(), storage::kFileLocked);  // the question's default: Cancel
    ASSERT_EQ(boxCaptions(), std::vector<std::string>{"Файл занят"});
    EXPECT_EQ(cp::toUtf8(boxes.last().text),
              std::string("Файл ") + c.name + " занят другой рабочей станцией.|Подождать ещё?");
    file.close();
    EXPECT_EQ(other.release(), 0);
  }
}

}  // namespace
}  // namespace zelk::test
