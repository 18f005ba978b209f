#pragma once

#include "model/ChannelCatalogue.h"

#include <gtest/gtest.h>

/** For tests that read the channel catalogue: each starts and ends with its 19 defaults
    (fl_* left, fr_* right, ce_* centre, …), whatever an earlier test added. */
class WithDefaultCatalogue : public ::testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset()
    {
        ChannelCatalogue::catalogueFile().deleteFile();
        ChannelCatalogue::instance().load();
    }
};
