/*
 * Passes the chosen durability on to the setting held by platform::machine(): kPowerLoss stays
 * kPowerLoss, and any other value becomes kKilled.
 */
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/dbase.h>

namespace kalvent::toolkit {

void SetTableDurability(TableDurability durability) {
  platform::machine().set_change_durability(durability == TableDurability::kPowerLoss
                                                ? platform::ChangeDurability::kPowerLoss
                                                : platform::ChangeDurability::kKilled);
}

}  // namespace kalvent::toolkit
