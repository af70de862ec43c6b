// Texts of dates made before, by day number, so that a date written again
// costs a look-up rather than working out its year, month and day.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace tabdump {

// Direct-mapped: a day takes the slot of its number modulo the size, so
// dates that cluster (a table's years) mostly find their text.  Made on
// first use, so a run without dates does not pay for its room.
class DayTextCache {
 public:
  std::string_view Find(std::int32_t day) const {
    if (!slots_) return {};
    const Slot& slot = slots_[static_cast<std::size_t>(day) % kSlots];
    return slot.day == day ? std::string_view(slot.text, slot.size) : std::string_view();
  }
  void Store(std::int32_t day, std::string_view text) {
    if (text.empty() || text.size() > sizeof(Slot::text)) return;
    if (!slots_) slots_ = std::make_unique<Slot[]>(kSlots);
    Slot& slot = slots_[static_cast<std::size_t>(day) % kSlots];
    slot.day = day;
    slot.size = static_cast<std::uint8_t>(text.size());
    std::memcpy(slot.text, text.data(), text.size());
  }
  void Clear() { slots_.reset(); }
  // The room of a slot's text: a text found can be copied as this many bytes.
  static constexpr std::size_t kLongestText = 19;

 private:
  static constexpr std::size_t kSlots = 8192;
  struct Slot {
    std::int32_t day = 0;  // no day number is 0
    std::uint8_t size = 0;
    char text[kLongestText];
  };
  std::unique_ptr<Slot[]> slots_;  // made on first use
};

}  // namespace tabdump
