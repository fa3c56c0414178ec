/*
 * Both calls return at once and leave their argument unread.
 */
#include "Player.h"

Player::Player(QObject* parent)
    : QObject(parent)
{
}

void Player::play(const QString&)
{
}

void Player::write(const QString&)
{
}
