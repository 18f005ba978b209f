#include "model/AtomicFile.h"

#include "support/FileFailures.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

// The system's reason for a failed write reaches the user: a full disk is not a path or
// permission problem, so the message says which it is and names the file.
TEST (AtomicFile, AFullDiskIsToldApartFromOtherFailures)
{
    TempFolder temp;

    // /dev/full fails every write with ENOSPC, as a full disk does.
    {
        juce::FileOutputStream full (juce::File ("/dev/full"));
        if (! full.openedOk())
            GTEST_SKIP() << "no /dev/full";
        std::vector<char> block (1 << 20, 'x');
        EXPECT_FALSE (full.write (block.data(), block.size()));
        EXPECT_EQ (AtomicFile::causeOf (full.getStatus()), AtomicFile::Failure::diskFull);
    }

    // A file beyond the process's size limit (EFBIG): too large for this place.
    const auto target = temp.folder.getChildFile ("car.sorvex");
    ASSERT_TRUE (target.replaceWithText ("old"));
    juce::String error;
    auto why = AtomicFile::Failure::none;
    {
        ScopedFileSizeLimit limit (1024);
        std::vector<char> bytes (8192, 'x');
        EXPECT_FALSE (AtomicFile::write (target, bytes.data(), bytes.size(), error, &why));
    }
    EXPECT_EQ (why, AtomicFile::Failure::tooLarge);
    EXPECT_TRUE (AtomicFile::explains (why));
    EXPECT_EQ (error, utf8 ("\"car.sorvex\"이(가) 이 위치에 쓸 수 있는 크기를 넘어 저장하지 못했습니다. 다른 드라이브에 저장하세요."));
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (filesIn (temp.folder), juce::StringArray { "car.sorvex" });

    // A missing folder is the caller's to word; a success clears the cause.
    EXPECT_FALSE (AtomicFile::write (temp.folder.getChildFile ("none/x.sorvex"), "a", 1, error, &why));
    EXPECT_EQ (why, AtomicFile::Failure::other);
    EXPECT_FALSE (AtomicFile::explains (why));
    EXPECT_TRUE (AtomicFile::write (target, "a", 1, error, &why));
    EXPECT_EQ (why, AtomicFile::Failure::none);

    // The system's text of each cause maps back to it, whatever it says in this locale.
    const struct { int code; AtomicFile::Failure cause; } causes[] = {
        { ENOSPC, AtomicFile::Failure::diskFull },     { EDQUOT, AtomicFile::Failure::diskFull },
        { EACCES, AtomicFile::Failure::noPermission }, { EROFS, AtomicFile::Failure::readOnly },
        { EIO, AtomicFile::Failure::other },
    };
    for (const auto& c : causes)
        EXPECT_EQ (AtomicFile::causeOf (juce::Result::fail (std::strerror (c.code))), c.cause) << c.code;
}

// Without root rights a folder without write permission says so.
TEST (AtomicFile, AFolderWithoutWritePermissionSaysSo)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write anywhere";
    TempFolder temp;
    const auto locked = temp.folder.getChildFile ("locked");
    ASSERT_TRUE (locked.createDirectory());
    ASSERT_TRUE (locked.setReadOnly (true, false));
    juce::String error;
    auto why = AtomicFile::Failure::none;
    EXPECT_FALSE (AtomicFile::write (locked.getChildFile ("r.pdf"), "a", 1, error, &why));
    locked.setReadOnly (false, false);
    EXPECT_EQ (why, AtomicFile::Failure::noPermission);
    EXPECT_EQ (error, utf8 ("이 폴더에 쓸 권한이 없어 \"r.pdf\"을(를) 저장하지 못했습니다. 다른 폴더를 고르세요."));
}
