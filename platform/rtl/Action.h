// TBasicAction: a component that runs its handler when executed.
#pragma once
#include "platform/rtl/Component.h"

#include <functional>

class TBasicAction : public TComponent
{
public:
    explicit TBasicAction(TComponent* owner = nullptr) : TComponent(owner) {}

    std::function<void(TBasicAction* Sender)> OnExecute;

    // False when there is no handler to run.
    virtual bool Execute()
    {
        if (!OnExecute)
            return false;
        OnExecute(this);
        return true;
    }
};
