#ifndef UPDATERTIMING_H
#define UPDATERTIMING_H

// Every wait and pause of the wizard: the program keeps the specified
// values; tests shorten them all by one factor.
class UpdaterTiming
{
public:
    // The pause of the given specified length, scaled (at least 1 ms when not 0).
    int ms(int specified) const
    {
        if (specified <= 0)
            return 0;
        const int scaled = int(specified * mScale);
        return scaled < 1 ? 1 : scaled;
    }
    double scale() const { return mScale; }
    void setScale(double scale) { mScale = scale > 0 ? scale : 1.0; }

private:
    double mScale = 1.0;
};

#endif // UPDATERTIMING_H
