// A small tree of files to serve in tests: a root with two apps, a sibling whose name
// begins with the root's, a secret file outside the root, and symbolic links that
// stay inside the root or leave it.
#pragma once

#include <string>

#include "testing/scoped_temp_dir.h"

namespace trelvo::server::testing {

class ServedTree {
public:
    ServedTree();
    // The served root, in canonical form.
    const std::string& root() const { return m_root; }
    std::string path(const std::string& relative) const { return m_root + "/" + relative; }
    const trelvo::testing::ScopedTempDir& directory() const { return m_directory; }

private:
    trelvo::testing::ScopedTempDir m_directory;
    std::string m_root;
};

// A test base whose whole suite shares one tree: `Base` is ::testing::Test or a
// TestWithParam<...>.
template <typename Base> class WithSharedServedTree : public Base {
protected:
    static void SetUpTestSuite() { s_tree = new ServedTree; }
    static void TearDownTestSuite()
    {
        delete s_tree;
        s_tree = nullptr;
    }
    static inline ServedTree* s_tree = nullptr;
};

} // namespace trelvo::server::testing
