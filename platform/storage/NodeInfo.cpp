/*
 * Stores and fetches a node's file type through the attribute calls of a borrowed BNode. SetTo
 * checks the node once and the other methods rely on that result, so the node must outlive this
 * object or be replaced by another SetTo.
 */
#include "platform/storage/NodeInfo.h"

#include "platform/storage/Node.h"
#include "platform/support/TypeConstants.h"

#include <cstring>

namespace {

constexpr const char* kTypeAttribute = "mime_type"; // stored as "user.mime_type"

} // namespace

BNodeInfo::BNodeInfo(BNode* node)
{
    SetTo(node);
}

status_t BNodeInfo::SetTo(BNode* node)
{
    node_ = nullptr;
    if (node == nullptr || node->InitCheck() != B_OK)
        return status_ = B_BAD_VALUE;
    node_ = node;
    return status_ = B_OK;
}

status_t BNodeInfo::SetType(const char* mime)
{
    if (status_ != B_OK)
        return B_NO_INIT;
    if (mime == nullptr) {
        const status_t status = node_->RemoveAttr(kTypeAttribute);
        // Removing a type that was never set counts as success.
        return status == B_ENTRY_NOT_FOUND ? B_OK : status;
    }
    const size_t length = std::strlen(mime);
    // The longest type accepted has 255 characters, which leaves room for the zero in GetType's
    // buffer.
    if (length == 0 || length >= B_MIME_TYPE_LENGTH)
        return B_BAD_VALUE;
    // Without the terminating zero, as other freedesktop tools write it.
    const ssize_t written = node_->WriteAttr(kTypeAttribute, B_MIME_TYPE, 0, mime, length);
    return written < 0 ? status_t(written) : B_OK;
}

status_t BNodeInfo::GetType(char* buffer) const
{
    if (buffer == nullptr)
        return B_BAD_VALUE;
    // From here on each failure leaves the caller with an empty string.
    buffer[0] = '\0';
    if (status_ != B_OK)
        return B_NO_INIT;
    // At most 255 bytes are read, so the zero written at buffer[read] stays inside the buffer. An
    // attribute that exists but is empty is reported as missing.
    const ssize_t read =
        node_->ReadAttr(kTypeAttribute, B_MIME_TYPE, 0, buffer, B_MIME_TYPE_LENGTH - 1);
    if (read < 0)
        return status_t(read);
    buffer[read] = '\0';
    return read > 0 ? B_OK : B_ENTRY_NOT_FOUND;
}
