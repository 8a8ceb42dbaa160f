#pragma once

#include <QString>
#include <functional>

namespace dd {
class Database;
}

namespace dd::bench {

// Fills an empty database with a large firm: customers in a tree, products with codes, barcodes
// and pinyin codes, customer prices, years of delivery notes with their lines, orders and
// purchases. `scale` 1.0 gives 2,000 customers, 20,000 products, 300,000 notes with 3,000,000
// lines over five years.
struct GeneratorScale {
    int customers = 2000;
    int products = 20000;
    int notes = 300000;
    int linesPerNote = 10;  // on average
    int orders = 20000;
    int purchases = 10000;
    int years = 5;

    static GeneratorScale scaled(double factor);
};

void generateLargeFirm(Database& db, const GeneratorScale& scale,
                       const std::function<void(const QString&)>& progress);

}  // namespace dd::bench
