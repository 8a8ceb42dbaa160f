#pragma once

namespace dd {

class Database;
class Clock;

// A small believable firm for trying the program: a customer tree in regional groups, a product
// catalogue with codes, barcodes and pinyin codes, some customer prices and basic-data entries.
class DemoData {
public:
    static void fillSmall(Database& db, const Clock& clock);
};

}  // namespace dd
