// The layers of src/, lowest first. A file may include headers of its own
// folder and of folders on lower levels, never of a higher level or of a
// sibling on its own level; nothing under platform/ includes Qt. A new
// folder must be given its level here before anything can include it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::map<std::string, int>& Levels() {
    static const std::map<std::string, int> levels{
        {"platform", 0},                                  // the seam, records, backends (no Qt)
        {"core", 1},      {"machine", 1},                 // the shared base; the backend choice
        {"ata", 2},       {"nvme", 2},  {"discovery", 2}, // transports; disks and volumes
        {"info", 3},      {"smart", 3}, {"format", 3},    // the reports and the wipe
        {"app", 4},       {"record", 4},                  // start-up, shared by both programs
        {"cli", 5},       {"shell", 5},                   // the two programs
    };
    return levels;
}

std::string FolderOf(const fs::path& relative) { return relative.begin()->string(); }

// Every include of the tree at `root` that breaks the order, as
// "file: #include ... (why)".
std::vector<std::string> LayerViolations(const fs::path& root) {
    std::vector<std::string> problems;
    const std::regex quoted(R"(^\s*#\s*include\s*"([^"/]+)/[^"]*")");
    const std::regex qt(R"(^\s*#\s*include\s*<Q[A-Za-z]*(/[A-Za-z]+)?>)");
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".h" && path.extension() != ".cpp")) continue;
        const fs::path relative = fs::relative(path, root);
        const std::string folder = FolderOf(relative);
        const auto own = Levels().find(folder);
        if (own == Levels().end()) {
            problems.push_back(relative.string() + ": folder " + folder + " has no level in the layer order");
            continue;
        }
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            std::smatch match;
            if (folder == "platform" && std::regex_search(line, match, qt)) {
                problems.push_back(relative.string() + ": " + line + " (platform/ is plain C++)");
            }
            if (!std::regex_search(line, match, quoted)) continue;
            const std::string target = match[1].str();
            if (target == folder) continue;
            const auto other = Levels().find(target);
            if (other == Levels().end()) {
                problems.push_back(relative.string() + ": " + line + " (no such layer)");
            } else if (other->second > own->second) {
                problems.push_back(relative.string() + ": " + line + " (upward, from " + folder + ")");
            } else if (other->second == own->second) {
                problems.push_back(relative.string() + ": " + line + " (sideways, between siblings)");
            }
        }
    }
    return problems;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

TEST(Layers, EveryIncludeOfTheSourcesGoesDownward) {
    const fs::path root(CENDRIX_SOURCE_ROOT);
    ASSERT_TRUE(fs::is_directory(root / "platform")) << root;
    const std::vector<std::string> problems = LayerViolations(root);
    EXPECT_TRUE(problems.empty()) << Joined(problems);
}

// The check itself, on a small tree of its own: each kind of fault is found.
TEST(Layers, TheCheckFindsUpwardSidewaysUnknownAndQtIncludes) {
    const fs::path root = fs::temp_directory_path() / ("cendrix-layers-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(root);
    const std::pair<const char*, const char*> files[] = {
        {"core/good.h", "#include \"platform/storage_api.h\"\n#include \"core/logs.h\"\n#include <vector>\n"},
        {"core/up.cpp", "#include \"app/startup.h\"\n"},
        {"info/side.cpp", "  #  include \"smart/smart_report.h\"\n"},
        {"platform/qt.h", "#include <QString>\n"},
        {"format/unknown.h", "#include \"nowhere/x.h\"\n"},
        {"newfolder/a.h", "\n"},
    };
    for (const auto& [name, text] : files) {
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name) << text;
    }
    const std::vector<std::string> problems = LayerViolations(root);
    fs::remove_all(root);
    const std::string all = Joined(problems);
    EXPECT_EQ(problems.size(), 5u) << all;
    for (const char* expected : {"core/up.cpp: #include \"app/startup.h\" (upward, from core)",
                                 "info/side.cpp:", "(sideways, between siblings)", "platform/qt.h: #include <QString>",
                                 "format/unknown.h: #include \"nowhere/x.h\" (no such layer)",
                                 "newfolder/a.h: folder newfolder has no level"}) {
        EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
    }
}

}  // namespace
