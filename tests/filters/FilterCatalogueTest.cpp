#include "FilterCatalogue.h"

#include <gtest/gtest.h>

#include <string_view>

// A host finds a choice by its text, the editor's menu shows the strip names
// and the tools name their files by key: two types sharing a name in any of
// them could not be told apart there.
TEST (FilterCatalogue, everyTypeHasItsOwnNameWhereverTypesAreNamed)
{
    const auto& types = FilterCatalogue::kEntries;
    for (size_t a = 0; a < types.size(); ++a)
    {
        for (size_t b = a + 1; b < types.size(); ++b)
        {
            EXPECT_NE (std::string_view (types[a].key), types[b].key) << a << " and " << b;
            EXPECT_NE (std::string_view (types[a].hostName), types[b].hostName) << a << " and " << b;
            EXPECT_NE (std::string_view (types[a].stripName), types[b].stripName) << a << " and " << b;
        }
    }
}

TEST (FilterCatalogue, aValueThatNamesNoTypeReadsAsOff)
{
    for (int value : { -1, (int) FilterCatalogue::typeCount, 1000 })
    {
        EXPECT_FALSE (FilterCatalogue::isType (value)) << value;
        EXPECT_EQ (&FilterCatalogue::entry (value), &FilterCatalogue::kEntries[FilterCatalogue::off]) << value;
    }
}
