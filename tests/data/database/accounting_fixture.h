#pragma once

#include "database_fixture.h"

// A data module opened on a fresh database (upgraded to the current
// version, shift 1 opened by the start).
class TAccountingTest : public TDatabaseTest {
protected:
    void SetUp() override {
        TDatabaseTest::SetUp();
        Block = MakeDataBlock();
        Block->DataModuleCreate();
        ASSERT_TRUE(Block->IsConnected());
    }

    // The clock's time `seconds` from now.
    TDateTime In(double seconds) const {
        return Clock.NowValue() + seconds / date_time::kSecondsPerDay;
    }

    std::unique_ptr<TDataBlock> Block;
};
