#pragma once
// The game's list: add at the end, remove a given element, clear, and visit in order.
// The element being visited may be removed during its visit (the visit goes on with the next
// one and the removed element stays valid until the outermost visit is over); visits may nest;
// removing an element that is not in the list does nothing.
#include <cstddef>
#include <memory>
#include <vector>

namespace platform {

template <class T>
class List {
public:
    // Appends a new element (value-initialised) and returns it.
    T& add()
    {
        items_.push_back(std::make_unique<T>());
        ++size_;
        return *items_.back();
    }

    void remove(const T& item)
    {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (items_[i].get() != &item)
                continue;
            if (visits_ > 0) {
                removed_.push_back(std::move(items_[i]));
                holes_ = true;
            } else {
                items_.erase(items_.begin() + std::ptrdiff_t(i));
            }
            --size_;
            return;
        }
    }

    void clear()
    {
        for (auto& p : items_) {
            if (p && visits_ > 0)
                removed_.push_back(std::move(p));
            p.reset();
        }
        size_ = 0;
        holes_ = true;
        if (visits_ == 0)
            compact();
    }

    // Calls f(element) for every element in insertion order, including ones added meanwhile.
    template <class F>
    void each(F&& f)
    {
        ++visits_;
        struct Done {
            List& l;
            ~Done()
            {
                if (--l.visits_ == 0)
                    l.compact();
            }
        } done{*this};
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (T* p = items_[i].get())
                f(*p);
    }

    // Reads every element in insertion order, without changing the list.
    template <class F>
    void each(F&& f) const
    {
        for (const auto& p : items_)
            if (p)
                f(static_cast<const T&>(*p));
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    void compact()
    {
        removed_.clear();
        if (!holes_)
            return;
        std::erase_if(items_, [](const std::unique_ptr<T>& p) { return !p; });
        holes_ = false;
    }

    std::vector<std::unique_ptr<T>> items_;
    std::vector<std::unique_ptr<T>> removed_;
    std::size_t size_ = 0;
    int visits_ = 0;
    bool holes_ = false;
};

} // namespace platform
