// Damaged question tables and memo files read through the table component, as the programs read
// their question table (read-only, shared, halting off) and opened exclusive (where the engine
// reads records ahead). Each case is a small table (and memo file) written byte by byte: a
// damaged file is refused at the open or read as far as it is sound, and every walk ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "components/core/wen_dataset.h"
#include "components/core/wen_dbf.h"
#include "components/core/wen_field.h"
#include "engine/error.h"
#include "engine/work_area.h"
#include "tests/components_core/class_layer_fixture.h"
#include "tests/support/dbf_layout.h"
#include "tests/support/temp_dir.h"

namespace components {
namespace {

using testing_support::WriteFileBytes;
namespace dbf = testing_support::dbf;

struct Case {
  const char* name;
  std::string table;
  std::string memo;  // the .DBT beside it; none when empty
  bool exclusive;
  int records;  // records the forward walk shows; -1: the open is refused
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DamagedTableTest : public ClassLayerTest, public testing::WithParamInterface<Case> {};

// Reads every field of the active record as text and every memo as lines.
void ReadRecord(TWenDataSet* ds) {
  for (TWenField* f : ds->Fields()) {
    f->GetText();
    if (f->FieldType == 'M') f->GetLines();
    engine::ErrorCode = 0;
  }
}

// Walks forwards to the end, then backwards to the start, reading each record; the number of
// records the forward walk showed. Stops after `bound` steps, where a sound walk has ended.
int WalkBothWays(TWenDbf& t, int bound) {
  TWenDataSet* ds = t.DataSet();
  int shown = 0;
  for (int steps = 0; !ds->Eof(); ++steps) {
    if (steps == bound) {
      ADD_FAILURE() << "the forward walk does not end";
      return shown;
    }
    ReadRecord(ds);
    ++shown;
    ds->MoveBy(1);
    engine::ErrorCode = 0;
  }
  for (int steps = 0; !ds->Bof(); ++steps) {
    if (steps == bound) {
      ADD_FAILURE() << "the backward walk does not end";
      return shown;
    }
    ReadRecord(ds);
    ds->MoveBy(-1);
    engine::ErrorCode = 0;
  }
  return shown;
}

TEST_P(DamagedTableTest, IsRefusedOrReadAsFarAsItIsSound) {
  const Case& c = GetParam();
  WriteFileBytes(dir_ / "QUESTION.DBF", c.table);
  if (!c.memo.empty()) WriteFileBytes(dir_ / "QUESTION.DBT", c.memo);
  engine::OpenModeOverride = c.exclusive ? 65535 : 0;
  TWenDbf t;
  t.SetName("WenDbf1");
  t.SetExclusive(c.exclusive);
  t.SetDbfFileName(dir_ / "QUESTION.DBF");
  t.SetActive(true);
  if (c.records < 0) {
    EXPECT_FALSE(t.Active());
    EXPECT_NE(engine::ErrorCode, 0);
    return;
  }
  ASSERT_TRUE(t.Active()) << engine::ErrorCode << " " << engine::ErrorMsg;
  engine::ErrorCode = 0;
  EXPECT_EQ(WalkBothWays(t, 20), c.records);
}

const std::vector<dbf::FieldSpec> kName = {{"NAME", 'C', 2, 0}};

INSTANTIATE_TEST_SUITE_P(
    Findings, DamagedTableTest,
    testing::Values(
        // The header counts 3 records, the file ends inside the third: an exclusive walk
        // stood on the second record for ever, the move to the third failing each time.
        Case{"CountBeyondTheFileExclusive", dbf::Header(0x03, kName, 3) + " a1 a2 a", "", true, 2}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace components
