#pragma once
// Kernel objects by id. Ids come from a counter and are never reused; a removed object lives on
// while a caller still holds it, so a deletion never frees state another thread is using.

#include "platform/support/SupportDefs.h"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

template <class T> class IdTable
{
public:
    // The object's new id, or exhausted when the counter has run out.
    int32 Add(std::shared_ptr<T> object, status_t exhausted)
    {
        std::unique_lock guard(lock);
        if (last_id == INT32_MAX)
            return exhausted;
        items.emplace(++last_id, std::move(object));
        return last_id;
    }

    // Enters an object under an id handed out elsewhere.
    void Insert(int32 id, std::shared_ptr<T> object)
    {
        std::unique_lock guard(lock);
        items.insert_or_assign(id, std::move(object));
    }

    std::shared_ptr<T> Find(int32 id) const
    {
        std::shared_lock guard(lock);
        auto it = items.find(id);
        return it != items.end() ? it->second : nullptr;
    }

    std::shared_ptr<T> Remove(int32 id)
    {
        std::unique_lock guard(lock);
        auto it = items.find(id);
        if (it == items.end())
            return nullptr;
        std::shared_ptr<T> object = std::move(it->second);
        items.erase(it);
        return object;
    }

    // Calls visit(id, object) under the table's lock until it answers true; that object, or null.
    template <class Visit> std::shared_ptr<T> FindIf(Visit visit) const
    {
        std::shared_lock guard(lock);
        for (const auto& [id, object] : items)
            if (visit(id, *object))
                return object;
        return nullptr;
    }

private:
    mutable std::shared_mutex lock;
    std::unordered_map<int32, std::shared_ptr<T>> items;
    int32 last_id = 0;
};
