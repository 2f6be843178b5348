// A case of a table-driven test that carries its own name, for the test's name and for a
// failure's report.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// The first part of every case: its name, which GoogleTest puts at the end of the test's
// name, so it holds letters and digits alone.
struct NamedCase {
    std::string name;
};

// Names a case in a failure's report, in place of its bytes.
inline std::ostream& operator<<(std::ostream& os, const NamedCase& named) {
    return os << named.name;
}

// Names each test of INSTANTIATE_TEST_SUITE_P after its case.
struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};
