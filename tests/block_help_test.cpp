// The examples in the blocks' help run in the substitute Simulink host: the
// block named by add_block's FunctionName, set up with its Parameters, has
// the inputs and outputs the example's closing comment counts, and the port
// widths it states.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "blockhost.h"
#include "mexhost.h"

namespace block_help_test {  // named for its file: test files are compiled together

using blockhost::Block;
using mexhost::Array;

std::string help_text(const std::string &name) {
    std::ifstream file(SOURCE_DIR "/help/" + name + ".m");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

int count_word(const std::string &w) {
    static const std::map<std::string, int> words{{"one", 1}, {"two", 2}, {"three", 3}, {"four", 4}};
    auto it = words.find(w);
    return it == words.end() ? -1 : it->second;
}

// The example, from add_block to the end of the comment that follows it.
std::string example_of(const std::string &text) {
    const size_t at = text.find("  Example");
    return at == std::string::npos ? std::string() : text.substr(at, text.find("See also", at) - at);
}

class BlockHelp : public ::testing::TestWithParam<const char *> {};

TEST_P(BlockHelp, ExampleRunsAsStated) {
    const std::string name = GetParam();
    const std::string example = example_of(help_text(name));
    ASSERT_FALSE(example.empty()) << name << ": no example";
    std::smatch m;

    ASSERT_TRUE(std::regex_search(example, m, std::regex("'FunctionName', '(\\w+)'")));
    EXPECT_EQ(m[1].str(), name);
    std::vector<Array> params;
    if (std::regex_search(example, m, std::regex("'Parameters', '([^']*)'"))) {
        std::stringstream list(m[1].str());
        std::string value;
        while (std::getline(list, value, ',')) params.push_back(mexhost::scalar(std::stod(value)));
    }
    std::vector<const mxArray *> view(params.begin(), params.end());
    Block b(name, view);
    ASSERT_TRUE(b.setup()) << name << ": " << b.error();

    // "% block X: four inputs (...), one output ..."
    ASSERT_TRUE(std::regex_search(example, m,
                                  std::regex("% block \\w+: (\\w+) inputs?\\b[^%]*?(\\w+) outputs?\\b")))
        << name << ": the example does not count its ports";
    EXPECT_EQ(static_cast<int>(b.record().inputs.size()), count_word(m[1].str())) << name;
    EXPECT_EQ(b.record().num_outputs, count_word(m[2].str())) << name;

    // Widths where the example states them: "input of A*B values",
    // "output of ... = N values".
    if (std::regex_search(example, m, std::regex("input of (\\d+)\\*(\\d+) values"))) {
        EXPECT_EQ(b.record().inputs.at(0).width, std::stoi(m[1].str()) * std::stoi(m[2].str()));
    }
    if (std::regex_search(example, m, std::regex("output of [^=]*= (\\d+) values"))) {
        EXPECT_EQ(b.record().outputs.at(0).width, std::stoi(m[1].str()));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryBlock, BlockHelp,
                         ::testing::Values("edgegradblock", "regionmaskblock", "levelcrossblock",
                                           "matprodblock"));

}  // namespace
