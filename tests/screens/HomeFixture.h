/*
 * Fills a settings store with a small catalogue, builds the services that read it and starts a
 * HomeController on top, so a test begins with a counter ready to sell. The free functions make
 * the catalogue rows. Tests then drive `home` and look at its cart, at `printed` or at the stored
 * sales. The constructor's order matters: the store is opened and filled first, and the controller
 * is initialised last.
 */
#pragma once

// The sale counter over real parts: a settings store and an offline database in a temporary folder,
// a real router showing "/home", a clock that stands still, and scripted dialogs and notices.

#include "framework/Clock.h"
#include "framework/Routes.h"
#include "framework/ServiceRegistry.h"
#include "printing/FakePrinterFacility.h"
#include "printing/SalePrinter.h"
#include "screens/home/counter/HomeController.h"
#include "screens/home/counter/SaleInputFocus.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"
#include "storage/PermissionService.h"
#include "storage/TokenVault.h"
#include "support/FakeDialogs.h"
#include "support/RunTask.h"
#include "widgets/WidgetRouter.h"

#include <boost/json.hpp>
#include <SQLiteCpp/Database.h>

#include <QStackedWidget>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace kalvory::test {

// Quantity and price are decimal text. Leaving out `base` gives 0, a unit that is not the base
// one, such as Syrup's unit 7.
inline ItemUnits makeUnit(std::int64_t id, std::string qty, std::string price, std::int64_t base = 0) {
    ItemUnits u;
    u.unit_id = id;
    u.unit_qty = std::move(qty);
    u.unit_selling_price = std::move(price);
    u.is_base_unit = base;
    return u;
}

// The samples start their rate on 2020-01-01, before the fixture's clock in June 2025, so the 18 %
// is already in force.
inline ItemGsts makeGst(std::string from, std::int64_t gst) {
    ItemGsts row;
    row.starting_from = std::move(from);
    row.gst = gst;
    return row;
}

inline Batches makeBatch(std::int64_t id, std::string name, std::string mrp) {
    Batches b;
    b.id = id;
    b.name = std::move(name);
    b.mrp = std::move(mrp);
    return b;
}

// 1 "A1" Soap: 18 % GST, 100 a unit, barcode ABC123. 2 "B2" Rice Bag: no GST, 200, internal
// barcode INT-2. 3 "C3" Syrup: 18 %, batches 10 (MRP 118) and 11 (MRP 236), its default unit names
// no listed unit. 4 "D4" Gift: standard discount 150. 5 "E5" Pen: 18 %, 84.75 a unit.
inline std::vector<Product> sampleProducts() {
    std::vector<Product> list;
    Product soap;
    soap.id = 1;
    soap.item_code = "A1";
    soap.name = "Soap";
    soap.barcode = "ABC123";
    soap.item_gsts = std::vector{makeGst("2020-01-01", 18)};
    soap.item_units = std::vector{makeUnit(1, "1", "100", 1)};
    list.push_back(soap);
    Product rice;
    rice.id = 2;
    rice.item_code = "B2";
    rice.name = "Rice Bag";
    rice.internal_barcode = "INT-2";
    rice.item_units = std::vector{makeUnit(1, "1", "200", 1)};
    list.push_back(rice);
    Product syrup;
    syrup.id = 3;
    syrup.item_code = "C3";
    syrup.name = "Syrup";
    syrup.barcode = "SYR";
    syrup.default_unit_id = 99;
    syrup.item_gsts = std::vector{makeGst("2020-01-01", 18)};
    // The first unit listed is not the base one and the prices differ, so the price on a line
    // tells which was picked: 90 or 95.
    syrup.item_units = std::vector{makeUnit(7, "1", "90"), makeUnit(1, "1", "95", 1)};
    syrup.batches = std::vector{makeBatch(10, "Lot 10", "118"), makeBatch(11, "Lot 11", "236")};
    list.push_back(syrup);
    Product gift;
    gift.id = 4;
    gift.item_code = "D4";
    gift.name = "Gift";
    gift.standard_disc_percentage = "150";
    gift.item_units = std::vector{makeUnit(1, "1", "100", 1)};
    list.push_back(gift);
    Product pen;
    pen.id = 5;
    pen.item_code = "E5";
    pen.name = "Pen";
    pen.barcode = "PEN";
    pen.item_gsts = std::vector{makeGst("2020-01-01", 18)};
    // With 18 % GST this comes to 84.75 x 1.18 = 100.005, so it exercises rounding; the customer
    // display test expects 100.00.
    pen.item_units = std::vector{makeUnit(1, "1", "84.75", 1)};
    list.push_back(pen);
    return list;
}

inline Ledger makeLedger(std::int64_t id, std::string name) { return Ledger::withIdAndName(id, std::move(name)); }

struct HomeFixture {
    // Members are destroyed in reverse order, so the folder is deleted only after the store and
    // the database that keep files in it.
    QTemporaryDir dir;
    FixedClock clock{QDateTime(QDate(2025, 6, 15), QTime(10, 0))};
    std::unique_ptr<LocalStorageService> storage;
    std::unique_ptr<PermissionService> permissions;
    std::unique_ptr<OfflineDatabaseService> db;
    ServiceRegistry registry;
    QStackedWidget host;
    std::unique_ptr<WidgetRouter> router;
    testing::FakeDialogs dialogs;
    testing::FakeNotifier notifier;
    FakePrinterFacility facility;
    // Declared after the services, router and dialogs handed to it, so it is destroyed before
    // them.
    std::unique_ptr<HomeController> home;
    std::vector<OfflineSaleRecord> printed;

    // With `withPrinter`, the counter prints through its real SalePrinter on the fake facility;
    // otherwise every print is recorded in `printed`.
    explicit HomeFixture(const std::vector<std::string>& userTypes = {},
                         std::vector<Product> products = sampleProducts(), bool withPrinter = false) {
        storage = std::make_unique<LocalStorageService>(
            std::make_unique<KeyValueStore>(dir.filePath(QStringLiteral("settings"))),
            std::make_unique<MemoryTokenVault>());
        storage->open();
        storage->setDatabasePath(dir.filePath(QStringLiteral("kalvory.db")));
        setUserTypes(userTypes);
        storage->setOfflineProducts(products);
        storage->setOfflineShops({makeLedger(501, "Sharma Stores")});
        // Tests pick payment modes by these ids: `setPaymentAmount(5, 150)` puts 150 on UPI.
        storage->setOfflinePaymentMethods({makeLedger(1, "Cash"), makeLedger(5, "UPI")});
        storage->setOfflineCompanyDetails(Company{});
        permissions = std::make_unique<PermissionService>(*storage);
        db = std::make_unique<OfflineDatabaseService>(*storage, clock);
        // The routes show bare widgets and register nothing, because the controller is built by
        // hand below instead of through a binding.
        const auto view = [](ServiceRegistry&) -> QWidget* { return new QWidget; };
        const auto none = [](ServiceRegistry&) {};
        router = std::make_unique<WidgetRouter>(
            registry, host, std::vector<RouteDefinition>{{route::home, none, view}, {route::history, none, view}});
        router->offAll(route::home);
        // One FakeDialogs fills three of the service slots, so the scripted answers for all of
        // them sit in one object.
        home = std::make_unique<HomeController>(HomeController::Services{*permissions, *storage, *db, dialogs, dialogs,
                                                                         dialogs, notifier, *router, clock, &registry,
                                                                         withPrinter ? &facility : nullptr});
        if (!withPrinter) {
            // The coroutine never suspends, so the sale is already in `printed` when the call
            // returns.
            home->setPrintSale([this](OfflineSaleRecord sale) -> QCoro::Task<> {
                printed.push_back(std::move(sale));
                co_return;
            });
        }
        home->onInit();
    }

    // Writes the user straight into the store, so no sign-in is needed. No types gives an empty
    // `user_types` array; the customer display test passes "Offline Order" to work with orders.
    void setUserTypes(const std::vector<std::string>& types) {
        boost::json::array list;
        for (const auto& t : types) {
            list.emplace_back(t);
        }
        storage->store().write(
            LocalStorageService::kCurrentUser,
            boost::json::object{{"name", "Asha"}, {"email", "asha@example.in"}, {"user_types", list}});
    }

    // Returns the controller's own shared pointer, not a copy of the product, or null when no
    // product has this id.
    HomeController::ProductPtr product(std::int64_t id) const {
        for (const auto& p : home->products()) {
            if (p->id == id) {
                return p;
            }
        }
        return nullptr;
    }
    // The id belongs to whichever line is at `index` now, so ask again after removing a line. An
    // index past the end throws.
    QString lineId(std::size_t index) const { return QString::fromStdString(home->cartItems().at(index).cartLineId); }
    const CartProduct& line(std::size_t index) const { return home->cartItems().at(index); }
    // A counter built `withPrinter` that was started with `printer` remembered: it is found again
    // and receipts go to it without asking. False when it was not.
    bool connectRememberedPrinter(const Printer& printer) {
        // The printer must be both on offer and remembered before the restore runs; runTask then
        // waits for it to finish, so the connection state is settled when read.
        facility.setPrinters({printer});
        storage->savePrinter(printer.name, printer.address);
        testing::runTask(home->salePrinter()->restoreConnectedPrinter());
        return home->salePrinter()->isPrinterConnected();
    }

    // Counts the rows with SQL of its own, apart from the service's readers. COUNT(*) yields a row
    // even for an empty table, so the result is then 0.
    long long salesStored() { return db->database().execAndGet("SELECT COUNT(*) FROM offline_sales").getInt64(); }
};

} // namespace kalvory::test
