// A scratch root for the tests of a change: the model folders below a
// private folder, a stand-in kxformatcups that logs its arguments, and
// whole-file helpers.
#ifndef KX_FORMATLPR_TEST_MODEL_ROOT_H_
#define KX_FORMATLPR_TEST_MODEL_ROOT_H_

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/folder_lock.h"
#include "common/models.h"
#include "formatlpr/cups_child.h"
#include "formatlpr/label_change.h"
#include "formatlpr/lpr_request.h"
#include "tests/stand_in_cups_tool.h"

namespace kxtest {

class ModelRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/formatlpr_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // The runs' locks too, never in this machine's /run.
    ASSERT_TRUE(SetLockFolder((root_ + "/locks").c_str()));
  }
  void TearDown() override {
    SetLockFolder(nullptr);
    std::filesystem::remove_all(root_);
  }

  std::string Path(ModelFile file, const std::string& model) const {
    return ModelFilePath(file, model, root_);
  }

  static void Write(const std::string& path, const std::string& content, mode_t mode = 0644) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    chmod(path.c_str(), mode);
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  // Puts a stand-in kxformatcups for `model` in place, logging to ArgsLogPath().
  void InstallCupsTool(const std::string& model, const std::string& then = "exit 0") {
    Write(Path(ModelFile::kCupsTool, model), StandInCupsToolScript(ArgsLogPath(), then), 0755);
  }
  std::string ArgsLogPath() const { return root_ + "/cups-args"; }
  std::vector<std::string> ArgsLog() const { return StandInCupsToolLog(ArgsLogPath()); }

  // Names in the model's inf folder: no ".$$$" copy may stay behind.
  std::vector<std::string> InfFolder(const std::string& model) const {
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(root_ + "/opt/kelvox/" + model + "/bin/inf")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static LprLabelRequest Request(const std::string& model, int32_t type, const std::string& name) {
    LprLabelRequest request;
    request.pModel = FindModelById(model);
    request.szModel = model;
    request.nModelType = type;
    request.szPrinter = "office";
    request.szLabelName = name;
    return request;
  }

  // The change made as the program makes it, but with kxformatcups started
  // outside any journal; in a preview, kxformatcups is not started.
  int Change(const LprLabelRequest& request, LabelAction action,
             RewriteMode mode = RewriteMode::kReplace, ChangeReport* report = nullptr) const {
    ChangeSteps steps;
    steps.mode = mode;
    steps.run_cups_tool = [&](const std::vector<std::string>& args, bool* ppd_changed) {
      *ppd_changed = true;
      return mode == RewriteMode::kPreview
                 ? 0
                 : RunCupsTool(Path(ModelFile::kCupsTool, request.szModel), args);
    };
    ChangeReport own;
    return ChangeLabelFormat(request, action, steps, report != nullptr ? report : &own, root_);
  }

  std::string root_;
};

}  // namespace kxtest

#endif  // KX_FORMATLPR_TEST_MODEL_ROOT_H_
