#pragma once

#include <string>

// One row of the sample table "example_user"; each field bears its column's name.
struct ExampleUserPo
{
    int id = 0;
    std::string name;
    std::string memo;
    std::string create_time;
    int age = 0;
    std::string email;
};
