/*
 * Fixture base that runs a station against simulated devices on a simulated bus. SetUp opens the
 * bus, adds the devices and points the shared Config at them, but starts no station: a test calls
 * StartStation, which builds the frames and waits until the devices answer. StopStation ends only
 * the station, so the simulator, the folder and the configuration carry over to the next
 * StartStation. The FWith flags and Configure decide which devices exist and how they are set up,
 * and SetUp reads them once.
 */
#pragma once

#include "data/config.h"
#include "device_simulator.h"
#include "devices/exchange/frame_ext_device.h"
#include "devices/post/frame_device.h"
#include "devices/vacuum/frame_dust_device.h"
#include "sim_dust_post.h"
#include "sim_exchange.h"
#include "sim_wash_post.h"
#include "station/station.h"
#include "support/recorded_messages.h"
#include "support/temp_folder.h"
#include "support/test_database.h"
#include "support/wait_for.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

// A station with one wash post (and, when `FWithTerminal`, one exchange
// terminal; when `FWithVacuum`, one vacuum post) on a simulated bus and a real database. The
// station can be stopped and started again on the same data folder, as after a crash.
class TOnePostStationTest : public testing::Test {
protected:
    // An address ties a simulated device to its settings: SetUp gives the same value to the
    // simulator and to NetAddr. All devices share one bus, so the values must differ.
    static constexpr quint8 kAddr = 1;
    static constexpr quint8 kTerminalAddr = 30;
    static constexpr quint8 kVacuumAddr = 35;

    void SetUp() override {
        // Config outlives the test, so the snapshot is taken before any step that can fail:
        // TearDown also runs after a failed ASSERT in SetUp and dereferences FSaved.
        FSaved = Config.Snapshot();
        ASSERT_EQ(CreateBaseDatabase(FData.File("database.fdb")), "");
        QString error;
        ASSERT_TRUE(FSim.Open({}, 57600, &error)) << error.toStdString();
        FSim.AddDevice(std::make_unique<devsim::TSimWashPost>(kAddr, 80));
        if (FWithTerminal) {
            FSim.AddDevice(std::make_unique<devsim::TSimExchange>(kTerminalAddr, 80));
        }
        if (FWithVacuum) {
            FSim.AddDevice(std::make_unique<devsim::TSimDustPost>(kVacuumAddr, true, false));
        }
        FSim.Start();
        Config.Update([this](TConfigData& c) {
            c.DataFilePath = FData.Path();
            c.XMLConfigFilePath = FData.Path();
            // The path comes from the simulator opened above, so Open has to succeed before this
            // update runs.
            c.ComPort = FSim.StationPath();
            c.UseLogs = 0;
            c.UseManyComPorts = 0;
            c.DevicesCount = 1;
            c.DeviceData.assign(1, DefaultDeviceData());
            c.DeviceData[0].NetAddr = kAddr;
            if (FWithTerminal) {
                c.UseExchange = 1;
                c.ExchData.assign(1, DefaultExchDeviceData());
                c.ExchData[0].NetAddr = kTerminalAddr;
            }
            if (FWithVacuum) {
                c.UseDust = 1;
                c.DustCount = 1;
                c.DustData.assign(1, DefaultDustDeviceData());
                c.DustData[0].NetAddr = kVacuumAddr;
                c.DustData[0].ConfigIsNewPrice = 1;
            }
            // Runs last in the update, so a suite can override any value set above.
            Configure(c);
        });
    }
    // The station goes first, while its bus is still there; the configuration is restored last,
    // when the fixture has no station left.
    void TearDown() override {
        StopStation();
        FSim.Stop();
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }
    // Settings of the suite beside the post's.
    virtual void Configure(TConfigData&) {}

    // The station owns the frames; the raw pointers kept here stay valid until StopStation. Call
    // StopStation before a second start, or the old station is replaced without its Shutdown call.
    // A failed ASSERT leaves only this function, not the calling test.
    void StartStation() {
        FStation = std::make_unique<TStation>();
        auto frame = std::make_unique<TFrameDevice>(0, kAddr);
        FPost = frame.get();
        // The sink is set before the frame is handed over and before the link threads are created,
        // so no thread meets a frame without one.
        FPost->SetDataSink(&FStation->PostDatabase());
        FStation->AddFrame(std::move(frame));
        if (FWithTerminal) {
            auto terminal = std::make_unique<TFrameExtDevice>();
            FTerminal = terminal.get();
            FTerminal->SetId(0);
            FTerminal->SetDataSink(&FStation->ExchDatabase());
            FTerminal->SetTargets(&FStation->ExchTargets());
            FTerminal->Hooks = FStation->ExchHooks();
            FStation->AddFrame(std::move(terminal));
        }
        if (FWithVacuum) {
            auto vacuum = std::make_unique<TFrameDustDevice>();
            FVacuum = vacuum.get();
            FVacuum->SetId(0);
            FVacuum->SetDataSink(&FStation->DustDatabase());
            FStation->AddFrame(std::move(vacuum));
        }
        FStation->CreateLinkThreads();
        FStation->OpenDatabase(FMessages, [](int) {});
        ASSERT_TRUE(WaitFor([&] { return Online(); }, 10000)) << "the post answers";
        if (FWithTerminal) {
            ASSERT_TRUE(WaitFor(
                [&] {
                    std::lock_guard lock(FTerminal->Mutex());
                    // The terminal counts as answering once its version has been received, while
                    // the two kinds of post are judged by IsOnline.
                    return FTerminal->IsRxVersion;
                },
                10000))
                << "the terminal answers";
        }
        if (FWithVacuum) {
            ASSERT_TRUE(WaitFor(
                [&] {
                    std::lock_guard lock(FVacuum->Mutex());
                    return FVacuum->IsOnline();
                },
                10000))
                << "the vacuum post answers";
        }
    }
    // Does nothing when no station is running, so TearDown may follow a test that has already
    // stopped it. The pointers are cleared because reset destroys the frames behind them.
    void StopStation() {
        if (FStation) {
            FStation->Shutdown();
            FStation.reset();
            FPost = nullptr;
            FTerminal = nullptr;
            FVacuum = nullptr;
        }
    }

    // Locks the frame because the link threads work on it too. FPost is null outside StartStation
    // and StopStation, so call this only in between.
    bool Online() {
        std::lock_guard lock(FPost->Mutex());
        return FPost->IsOnline();
    }
    // Gives AWork the simulated post for the length of the call. The cast to a reference throws
    // std::bad_cast if the device at this address has another type.
    void SimPost(const std::function<void(devsim::TSimWashPost&)>& AWork) {
        FSim.WithDevice(kAddr, [&](devsim::TSimDevice& ADevice) {
            AWork(dynamic_cast<devsim::TSimWashPost&>(ADevice));
        });
    }
    void SimVacuum(const std::function<void(devsim::TSimDustPost&)>& AWork) {
        FSim.WithDevice(kVacuumAddr, [&](devsim::TSimDevice& ADevice) {
            AWork(dynamic_cast<devsim::TSimDustPost&>(ADevice));
        });
    }
    void SimTerminal(const std::function<void(devsim::TSimExchange&)>& AWork) {
        FSim.WithDevice(kTerminalAddr, [&](devsim::TSimDevice& ADevice) {
            AWork(dynamic_cast<devsim::TSimExchange&>(ADevice));
        });
    }

    std::shared_ptr<const TConfigData> FSaved;
    TTempFolder FData;
    devsim::TDeviceSimulator FSim;
    std::unique_ptr<TStation> FStation;
    TFrameDevice* FPost = nullptr;
    // Set this before SetUp, for example in a derived constructor. Set later, StartStation would
    // add a frame and wait for a device that is not on the bus.
    bool FWithTerminal = false;
    TFrameExtDevice* FTerminal = nullptr;
    bool FWithVacuum = false;
    TFrameDustDevice* FVacuum = nullptr;
    TRecordedMessages FMessages;
};
