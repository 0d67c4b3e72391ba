#pragma once
// BNodeInfo: a node's file type, kept in the extended attribute "user.mime_type".

#include "platform/storage/StorageDefs.h"

class BNode;

constexpr size_t B_MIME_TYPE_LENGTH = 256; // a MIME type plus its terminating zero

class BNodeInfo
{
public:
    BNodeInfo() = default;
    // The node must be open (its InitCheck B_OK); it is not owned.
    explicit BNodeInfo(BNode* node);

    status_t SetTo(BNode* node);
    status_t InitCheck() const { return status_; }

    // Stores mime as the node's type; null removes it. B_BAD_VALUE for a type that does not
    // fit B_MIME_TYPE_LENGTH, B_UNSUPPORTED_ATTRIBUTES where the file system has no
    // extended attributes.
    status_t SetType(const char* mime);
    // Copies the type into buffer (B_MIME_TYPE_LENGTH bytes); B_ENTRY_NOT_FOUND if none.
    status_t GetType(char* buffer) const;

private:
    BNode* node_ = nullptr;
    status_t status_ = B_NO_INIT;
};
