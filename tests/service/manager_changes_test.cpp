#include "service_fixture.h"

using namespace vandril;
using namespace vandril::test;
using namespace std::chrono_literals;

// A manager that announces its changes (systemd) moves the state at once;
// the state must end as the job ends, however the reads answer.
class ManagerChanges : public ServiceFixture {
protected:
    void SetUp() override
    {
        manager->loaded = true;
        manager->clock = &clock;
        clock.holdPauses = true;
        service::ServiceEnvironment env = environment();
        env.manager = manager;
        controller = std::make_unique<service::ServiceController>(std::move(env));
    }

    std::shared_ptr<FakeServiceManager> manager = std::make_shared<FakeServiceManager>();
    std::unique_ptr<service::ServiceController> controller;
};

TEST_F(ManagerChanges, TheLastWordIsAReadBegunAfterTheLastChange)
{
    // A crash: the read it causes is slow to answer...
    manager->readDelays = {5s};
    manager->announceChange();
    // ...and the restart, announced in two steps, comes before that answer.
    manager->running = true;
    manager->announceChange();
    manager->announceChange();
    clock.advance(5s);
    QCoreApplication::processEvents();

    EXPECT_TRUE(controller->isRunning()) << "the slow, older read had the last word";
    EXPECT_EQ(manager->reads, 2) << "changes during a read cost one more read, not one each";
}

TEST_F(ManagerChanges, EachChangeApartIsReadAtOnce)
{
    manager->running = true;
    manager->announceChange();
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->isRunning());

    manager->running = false;
    manager->announceChange();
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->isRunning());
    EXPECT_EQ(manager->reads, 2);
}
