// Every file of every target's corpus through the target's entry function,
// in the normal suite: the seeds, and the inputs that once broke a parser,
// keep running on every build, whatever the compiler.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/targets.h"

namespace cendrix::fuzz {

// Test names and messages show a target by its name.
void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

namespace {

namespace fs = std::filesystem;

const fs::path kCorpus(CENDRIX_FUZZ_CORPUS);

std::vector<std::string>& Broken() {
    static std::vector<std::string> broken;
    return broken;
}

void Collect(const char* what) { Broken().emplace_back(what); }

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string TargetName(const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); }

class Corpus : public ::testing::TestWithParam<Target> {
protected:
    void SetUp() override { SetFailureHandler(Collect); }
    void TearDown() override { SetFailureHandler(nullptr); }
};

TEST_P(Corpus, EveryFileRunsWithoutBreakingAPromise) {
    const Target& target = GetParam();
    const fs::path folder = kCorpus / std::string(target.name);
    ASSERT_TRUE(fs::is_directory(folder)) << folder << " is missing";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    ASSERT_FALSE(files.empty()) << folder << " holds no input";
    for (const fs::path& file : files) {
        const std::vector<std::uint8_t> bytes = ReadAll(file);
        Broken().clear();
        EXPECT_EQ(target.entry(bytes.data(), bytes.size()), 0) << file;
        for (const std::string& what : Broken()) ADD_FAILURE() << file.filename() << ": " << what;
    }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Corpus, ::testing::ValuesIn(Targets()), TargetName);

TEST(FuzzCorpus, EveryFolderBelongsToATarget) {
    std::set<std::string> names;
    for (const Target& t : Targets()) names.insert(std::string(t.name));
    ASSERT_TRUE(fs::is_directory(kCorpus)) << kCorpus;
    for (const auto& entry : fs::directory_iterator(kCorpus)) {
#if !defined(__linux__)
        // The Linux backend's texts have no target elsewhere.
        if (entry.path().filename() == "mountinfo" || entry.path().filename() == "sysfs_text" ||
            entry.path().filename() == "bus_type") {
            continue;
        }
#endif
        EXPECT_TRUE(names.count(entry.path().filename().string()) == 1)
            << entry.path() << " is the corpus of no target";
    }
}

TEST(FuzzCorpus, ABrokenPromiseIsReported) {
    // The replay sees what the targets check: a failed check reaches the
    // handler with its words.
    SetFailureHandler(Collect);
    Broken().clear();
    Check(true, "kept");
    Check(false, "broken");
    SetFailureHandler(nullptr);
    EXPECT_EQ(Broken(), std::vector<std::string>{"broken"});
}

}  // namespace
}  // namespace cendrix::fuzz
