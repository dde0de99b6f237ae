#pragma once

// The kinds of identifier. Each tag only parameterises TypedID and is never instantiated,
// so a device id cannot be passed where a user id is expected.
namespace tessarin::IDTag {
struct User;
struct Device;
struct Conversation;
struct Message;
struct Post;
struct Comment;
struct Blob;
struct SyncItem; // also the session id of a device-link offer
} // namespace tessarin::IDTag
