#pragma once
// Test fixtures connecting an RTOS board object to its simulated board over
// loopback: the FPGA board (127.0.0.2, port 7; privileged, skipped when not
// root) and the microcontroller board (127.0.0.3, port 6653). The protocol
// second is shortened for the test so scripted time-outs end quickly.

#include "comm/ByteTransport.h"
#include "comm/FPGA_RTOS.h"
#include "comm/Micro_RTOS.h"
#include "support/LoopbackServer.h"
#include "support/RtosBoardSim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace testsupport {

class RtosFpgaBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORLISCA_REQUIRE_PRIVILEGED_PORTS();
        sim_ = std::make_unique<RtosFpgaSim>();
        ASSERT_TRUE(sim_->Listening()) << sim_->Error();
        ASSERT_EQ(board_.Connect("127.0.0.2"), 0);
    }

    VXConnection::ScopedTimeoutSecond shortSecond_{std::chrono::milliseconds(40)};
    std::unique_ptr<RtosFpgaSim> sim_;
    FPGA_RTOS board_{CONNECTION_ETHERNET};
};

class RtosMicroBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.Listening()) << sim_.Error();
        ASSERT_EQ(board_.Connect("127.0.0.3"), 0);
    }

    VXConnection::ScopedTimeoutSecond shortSecond_{std::chrono::milliseconds(40)};
    RtosMicroSim sim_;
    Micro_RTOS board_{CONNECTION_ETHERNET};
};

}  // namespace testsupport
